# The screens (QML module "Kestrow": pages, reusable controls and their C++ halves) and the program.
if(NOT (TARGET kestrow_gateway AND TARGET kestrow_params AND TARGET kestrow_gauge))
    return()
endif()
set(KESTROW_SCREENS_SOURCES
    pages/home_page.cpp pages/home_page.h
    pages/meters.cpp pages/meters.h
    pages/banner_model.cpp pages/banner_model.h
    pages/log_page.cpp pages/log_page.h
    pages/para_page.cpp pages/para_page.h
    services/fonts.cpp services/fonts.h
)
qt_add_library(kestrow_screens STATIC)
set_source_files_properties(Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
qt_add_qml_module(kestrow_screens
    URI Kestrow
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    SOURCES ${KESTROW_SCREENS_SOURCES}
    QML_FILES
        MyApp.qml
        Theme.qml
        pages/UserPage.qml
        pages/LogPage.qml
        pages/ParametersPage.qml
        widgets/BannerStack.qml
        widgets/CircleButton.qml
        widgets/ListCard.qml
        widgets/NumericKeyboard.qml
        widgets/ValueBox.qml
)
target_include_directories(kestrow_screens PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/pages ${CMAKE_CURRENT_SOURCE_DIR}/widgets)
target_link_libraries(kestrow_screens
    PUBLIC kestrow_gateway kestrow_params kestrow_gauge kestrow_gaugeplugin
           Qt6::Quick Qt6::QuickControls2)
# Our warnings for our sources only: the QML compiler's generated C++ does not pass -Wshadow.
get_target_property(kestrow_warning_flags kestrow_warnings INTERFACE_COMPILE_OPTIONS)
set_source_files_properties(${KESTROW_SCREENS_SOURCES} PROPERTIES COMPILE_OPTIONS "${kestrow_warning_flags}")

qt_add_executable(kestrow main.cpp)
target_link_libraries(kestrow PRIVATE kestrow_screens kestrow_screensplugin kestrow_history
    kestrow_warnings)
