# Compiles the sample game's scenario and definitions with the program itself
# (mode 2, headless) in the game folder. The exit code is kept in
# compile.result for the tests; a failed compile warns here and fails there.
#   cmake -DPROGRAM=... -DGAME_DIR=... -P CompileSample.cmake
set(ENV{MORVELIN_HEADLESS} 1)
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
execute_process(COMMAND ${PROGRAM} --game-dir ${GAME_DIR} 2
  WORKING_DIRECTORY ${GAME_DIR}
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
file(WRITE ${GAME_DIR}/compile.result "${result}\n")
if(NOT result EQUAL 0)
  message(WARNING "The sample game did not compile (exit code ${result}): ${errors}"
    "See ${GAME_DIR}/compile.log.")
endif()
