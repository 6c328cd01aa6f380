# Bakes the font afresh and compares it with the committed table.
execute_process(COMMAND ${BAKER} /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ${OUTPUT}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "bake_font failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "res/font/font_data.cpp is not what tools/bake_font.cpp makes; run `make assets`")
endif()
