# The program's icon is drawn once, as SVG; the PNG sizes of the hicolor theme and the
# multi-size icon.ico (which the tray loads and the Windows resources embed) are made from
# it at build time with Debian's rsvg-convert and ImageMagick.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)

set(HALVORA_ICON_SVG ${PROJECT_SOURCE_DIR}/assets/halvora-backup-agent.svg)
set(HALVORA_ICON_DIR ${PROJECT_BINARY_DIR}/icon)
set(HALVORA_ICON_ICO ${HALVORA_ICON_DIR}/icon.ico)
set(HALVORA_ICON_SIZES 16 22 24 32 48 64 128 256)

set(_pngs)
foreach(tamanho IN LISTS HALVORA_ICON_SIZES)
  set(_png ${HALVORA_ICON_DIR}/${tamanho}x${tamanho}/halvora-backup-agent.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${HALVORA_ICON_DIR}/${tamanho}x${tamanho}
    COMMAND ${RSVG_CONVERT} -w ${tamanho} -h ${tamanho} -o ${_png} ${HALVORA_ICON_SVG}
    DEPENDS ${HALVORA_ICON_SVG} VERBATIM)
  list(APPEND _pngs ${_png})
endforeach()

set(_ico_sizes 16 24 32 48 64 256)
set(_ico_inputs)
foreach(tamanho IN LISTS _ico_sizes)
  list(APPEND _ico_inputs ${HALVORA_ICON_DIR}/${tamanho}x${tamanho}/halvora-backup-agent.png)
endforeach()
add_custom_command(OUTPUT ${HALVORA_ICON_ICO}
  COMMAND ${IMAGEMAGICK_CONVERT} ${_ico_inputs} ${HALVORA_ICON_ICO}
  DEPENDS ${_ico_inputs} VERBATIM)

add_custom_target(halvora_icon ALL DEPENDS ${_pngs} ${HALVORA_ICON_ICO})
