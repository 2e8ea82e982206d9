# Each QML module needs a build directory of its own; without this the gauge's module and any
# other module defined in src/ would share src/'s, which Qt refuses. Modules then land under
# qml/ by their URI (Kestrow/Widgets for this one).
if(NOT QT_QML_OUTPUT_DIRECTORY)
    set(QT_QML_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml)
endif()
set(KESTROW_GAUGE_SOURCES
    widgets/easing.cpp widgets/easing.h
    widgets/frame_clock.cpp widgets/frame_clock.h
    widgets/gauge_device_image.cpp widgets/gauge_device_image.h
    widgets/gauge_geometry.cpp widgets/gauge_geometry.h
    widgets/gauge_nodes.cpp widgets/gauge_nodes.h
    widgets/glyph_atlas.cpp widgets/glyph_atlas.h
    widgets/gaussian_blur.cpp widgets/gaussian_blur.h
    widgets/shadow_text.cpp widgets/shadow_text.h
    widgets/speed_meter.cpp widgets/speed_meter.h
    widgets/speed_meter_look.cpp widgets/speed_meter_look.h
    widgets/speed_meter_layer_cache.cpp widgets/speed_meter_layer_cache.h
    widgets/speed_meter_painter.cpp widgets/speed_meter_painter.h
    widgets/speed_meter_painter_marks.cpp
    widgets/speed_meter_scene.cpp widgets/speed_meter_scene.h
    widgets/speed_meter_state.cpp widgets/speed_meter_state.h
    widgets/speed_meter_text_shadow.cpp widgets/speed_meter_text_shadow.h
    widgets/speed_meter_style.h
    widgets/tinted_glyph_material.cpp widgets/tinted_glyph_material.h
)
set(KESTROW_WIDGETS_QML
)
# The generated QML type registration includes headers by file name alone; once the target
# exists (the end of this directory), let it find them.
cmake_language(DEFER CALL target_include_directories kestrow_gauge PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets)
# The blur's inner loops are plain multiply-adds; let optimised builds vectorise them.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/widgets/gaussian_blur.cpp PROPERTIES
    COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
