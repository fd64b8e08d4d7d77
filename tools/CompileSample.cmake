# Compiles the sample game's scenario and definitions with the program itself
# (mode 2, headless) in the game folder. The exit code is kept in
# compile.result for the tests; a failed compile warns here and fails there.
#   cmake -DPROGRAM=... -DGAME_DIR=... -P CompileSample.cmake
set(ENV{MORVELIN_HEADLESS} 1)
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
# Its locks (the temporary folder's too) are kept in the build folder: a copy
# of the sample playing meanwhile does not stop the build's compile.
get_filename_component(lock_dir ${GAME_DIR} DIRECTORY)
set(ENV{MORVELIN_LOCK_DIR} ${lock_dir})
set(ENV{TMPDIR} ${lock_dir})
execute_process(COMMAND ${PROGRAM} --game-dir ${GAME_DIR} 2
  WORKING_DIRECTORY ${GAME_DIR}
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
file(WRITE ${GAME_DIR}/compile.result "${result}\n")
if(NOT result EQUAL 0)
  message(WARNING "The sample game did not compile (exit code ${result}): ${errors}"
    "See ${GAME_DIR}/compile.log.")
endif()
