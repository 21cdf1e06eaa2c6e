# Runs one headless battle of keepfire played by --autoplay and reads the
# --report it writes into `json`; fails when the program fails or writes no
# report. The program's output is printed for the sanitizer check of the
# test. Included by the check scripts beside it:
#   run_battle(--stage 10 --hero 3 --frames 3000)
function(run_battle)
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
  set(report "${DIR}/report.json")
  execute_process(
    COMMAND "${KEEPFIRE}" --headless --scene battle --autoplay ${ARGN} --data-dir "${DIR}/data" --report "${report}"
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  message("${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "keepfire exited with ${rc}")
  endif()
  if(NOT EXISTS "${report}")
    message(FATAL_ERROR "no report written")
  endif()
  file(READ "${report}" text)
  set(json "${text}" PARENT_SCOPE)
endfunction()
