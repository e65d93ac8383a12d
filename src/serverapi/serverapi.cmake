# The server message API: the runtime (src/serverapi/*.cpp) and one namespace per phone
# server, generated from its schema in src/serverapi/schema/ by generator/generate.py.

set(KX_SERVERAPI_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/generator/generate.py CACHE INTERNAL "Schema to message classes generator")

# kx_generate_server_api(target schema...): generates the namespace of each schema into
# the build tree and compiles it into `target`, which finds the headers as
# "serverapi/<schema name>.h".
function(kx_generate_server_api target)
  set(output_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
  foreach(schema ${ARGN})
    get_filename_component(schema ${schema} ABSOLUTE)
    get_filename_component(stem ${schema} NAME_WE)
    set(outputs ${output_dir}/serverapi/${stem}.h ${output_dir}/serverapi/${stem}.cpp)
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${KX_PYTHON} ${KX_SERVERAPI_GENERATOR} ${schema} ${output_dir}
      DEPENDS ${schema} ${KX_SERVERAPI_GENERATOR}
      COMMENT "Message classes from ${stem}.isi"
      VERBATIM)
    target_sources(${target} PRIVATE ${outputs})
  endforeach()
  target_include_directories(${target} PUBLIC ${output_dir})
endfunction()

file(GLOB KX_SERVER_SCHEMAS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/schema/*.isi)
kx_generate_server_api(kx_serverapi ${KX_SERVER_SCHEMAS})
