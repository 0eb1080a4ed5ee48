# nlohmann-json is header-only, so a cross build can use the build host's copy. Its CMake
# package would put the host's whole /usr/include on the path, which shadows the target's
# C library, so only the nlohmann folder is exposed, through a folder of its own.
find_path(HALVORA_HOST_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_halvora_json_dir ${CMAKE_BINARY_DIR}/host-json/include)
file(MAKE_DIRECTORY ${_halvora_json_dir})
file(CREATE_LINK ${HALVORA_HOST_JSON_INCLUDE}/nlohmann ${_halvora_json_dir}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${_halvora_json_dir})
