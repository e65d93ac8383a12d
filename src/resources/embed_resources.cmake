# Writes the module's resources of named types into a C++ source (platform/resource_abi.h):
# every file ROOT/TYPE/NAME.xml becomes the resource NAME of type TYPE, its bytes as they stand.
#   cmake -DROOT=folder -DOUTPUT=file.cpp -P embed_resources.cmake
file(GLOB files RELATIVE ${ROOT} ${ROOT}/*/*.xml)
list(SORT files)
set(arrays "")
set(entries "")
set(count 0)
foreach(file ${files})
  get_filename_component(type ${file} DIRECTORY)
  get_filename_component(name ${file} NAME_WE)
  file(READ ${ROOT}/${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "// ${file}\nconst unsigned char kResource${count}[${size}] = {\n    ${bytes}};\n\n")
  string(APPEND entries "    {u\"${type}\", u\"${name}\", kResource${count}, ${size}},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUTPUT}.new
  "// Made by src/resources/embed_resources.cmake from the files of src/resources; do not edit.\n"
  "#include \"platform/resource_abi.h\"\n\n"
  "namespace {\n\n${arrays}"
  "const KxDataResource kResources[] = {\n${entries}};\n\n"
  "}  // namespace\n\n"
  "KX_MODULE_RESOURCES const KxModuleResources kx_module_resources = {\n"
  "    KX_RESOURCE_ABI_VERSION, nullptr, 0, nullptr, 0, nullptr, kResources, ${count}};\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
