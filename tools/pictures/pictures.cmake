# Pictures of the program's screens, from its own video memory on the
# headless PC (tools/screens writes them into doc/screens).
find_package(ZLIB REQUIRED)
add_executable(quorvex_screen_pictures tools/pictures/screen_pictures.cpp
               tools/pictures/screen_picture.cpp tools/pictures/glyphs.cpp)
target_link_libraries(quorvex_screen_pictures PRIVATE quorvex_app quorvex_headless
                      quorvex_runtime ZLIB::ZLIB)
