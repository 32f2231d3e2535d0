# Lays out ${RUN_DIR}/data: the UI font from the system package, the content
# file, and every PNG rendered from its SVG source in data/.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_file(INCONSOLATA_OTF Inconsolata.otf
  PATHS /usr/share/fonts/truetype/inconsolata /usr/share/fonts/opentype/inconsolata
  REQUIRED NO_DEFAULT_PATH)

set(DATA_OUTPUTS)
set(DATA_OUT ${RUN_DIR}/data)
file(MAKE_DIRECTORY ${DATA_OUT})

add_custom_command(OUTPUT ${DATA_OUT}/inconsolata.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${INCONSOLATA_OTF} ${DATA_OUT}/inconsolata.ttf
  DEPENDS ${INCONSOLATA_OTF}
  COMMENT "Copying the UI font")
list(APPEND DATA_OUTPUTS ${DATA_OUT}/inconsolata.ttf)

file(GLOB DATA_SVGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.svg)
foreach(svg ${DATA_SVGS})
  get_filename_component(name ${svg} NAME_WE)
  add_custom_command(OUTPUT ${DATA_OUT}/${name}.png
    COMMAND ${RSVG_CONVERT} -o ${DATA_OUT}/${name}.png ${svg}
    DEPENDS ${svg}
    COMMENT "Rendering ${name}.png")
  list(APPEND DATA_OUTPUTS ${DATA_OUT}/${name}.png)
endforeach()

file(GLOB DATA_PLAIN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.sdl)
foreach(f ${DATA_PLAIN})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${DATA_OUT}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${f} ${DATA_OUT}/${name}
    DEPENDS ${f}
    COMMENT "Copying ${name}")
  list(APPEND DATA_OUTPUTS ${DATA_OUT}/${name})
endforeach()

add_custom_target(game_data ALL DEPENDS ${DATA_OUTPUTS})
