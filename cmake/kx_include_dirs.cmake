# kx_include_link(VAR FOLDER NAME TARGET): an include directory FOLDER in the build tree that
# holds only a link NAME to the source folder TARGET, so that a target given it finds the
# headers there as "NAME/x.h" and nothing beside them. VAR receives the directory.
function(kx_include_link var folder name target)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${target} ${root}/${name} SYMBOLIC)
  set(${var} ${root} PARENT_SCOPE)
endfunction()
