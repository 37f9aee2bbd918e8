# Adds every direct sub-folder of DIR that has a CMakeLists.txt, so a new plugin, fixture,
# benchmark or test area only needs its own folder.
function(zod_add_subdirectories dir)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# zod_add_module(NAME KIND SOURCES...) builds a loadable module without the "lib" prefix.
# KIND is CORE (beside libzodedado.so), PLUGIN (in lib/plugins) or FIXTURE (in fixtures/, loaded by tests).
function(zod_add_module name kind)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_libraries(${name} PRIVATE zodedado)
  if(kind STREQUAL "CORE")
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ZOD_LIB_DIR} INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  elseif(kind STREQUAL "PLUGIN")
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ZOD_PLUGIN_DIR} INSTALL_RPATH "$ORIGIN/..")
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/plugins)
  elseif(kind STREQUAL "FIXTURE")
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ZOD_FIXTURE_DIR}
      BUILD_RPATH "${ZOD_LIB_DIR}")
    add_dependencies(zod_fixtures ${name})
  else()
    message(FATAL_ERROR "zod_add_module: unknown kind ${kind}")
  endif()
endfunction()

# zod_link_internal(TARGET) links an executable with the internal static library (src/CMakeLists.txt), whole,
# and exports the executable's symbols, so modules it loads use its copy of the library.
function(zod_link_internal name)
  # libzodedado.so stays a dependency too: the library finds its own folder (ofdcore.so, plugins) by it.
  target_link_libraries(${name} PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,zodedado_internal> zodedado)
  target_link_options(${name} PRIVATE -Wl,--no-as-needed)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# zod_add_test(NAME [TSAN] SOURCES... [LIBS libs...]) builds a GoogleTest executable, registered with CTest.
# TSAN labels its tests "tsan" so that scripts/test also builds and runs them under ThreadSanitizer.
# Tests see ZOD_FIXTURE_DIR, ZOD_LIB_DIR, ZOD_PLUGIN_DIR, ZOD_SAMPLES_DIR and ZOD_SOURCE_DIR as string macros.
function(zod_add_test name)
  cmake_parse_arguments(T "TSAN" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  zod_link_internal(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  get_filename_component(samples ${PROJECT_SOURCE_DIR}/../shared/samples ABSOLUTE)
  target_compile_definitions(${name} PRIVATE
    ZOD_FIXTURE_DIR="${ZOD_FIXTURE_DIR}" ZOD_LIB_DIR="${ZOD_LIB_DIR}" ZOD_PLUGIN_DIR="${ZOD_PLUGIN_DIR}"
    ZOD_SAMPLES_DIR="${samples}" ZOD_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZOD_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_dependencies(${name} zod_fixtures)
  set(labels "")
  if(T_TSAN)
    set(labels tsan)
    add_dependencies(zod_tsan_tests ${name})
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS "${labels}")
endfunction()

# zodedado_add_plugin(NAME SOURCES src... [LIBRARIES libs...]) builds a plugin module into lib/plugins,
# where Init finds it, and installs it beside the installed library's plugins.
function(zodedado_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBRARIES" ${ARGN})
  zod_add_module(${name} PLUGIN ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBRARIES})
endfunction()
