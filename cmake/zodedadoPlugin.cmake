# For projects that use an installed zodedado (find_package(zodedado)):
# zodedado_add_plugin(NAME SOURCES src... [LIBRARIES libs...]) builds a plugin module: no "lib" prefix,
# every symbol hidden except the entry points marked NQ_MODULE_EXPORT, installed into the plugins folder
# of the zodedado installation it was found in (where Init looks for plugins).
function(zodedado_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN/..")
  target_compile_features(${name} PRIVATE cxx_std_20)
  target_link_libraries(${name} PRIVATE zodedado::zodedado ${P_LIBRARIES})
  install(TARGETS ${name} LIBRARY DESTINATION "${ZODEDADO_PLUGIN_DIR}")
endfunction()
