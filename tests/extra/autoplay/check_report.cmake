# One headless battle played by --autoplay with hero HERO; the report it
# writes must show the hero's event started and won. Run with
#   cmake -DKEEPFIRE=... -DHERO=... -DKIND=... -DDIR=... -P check_report.cmake
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
set(report "${DIR}/report.json")
execute_process(
  COMMAND "${KEEPFIRE}" --headless --scene battle --stage 10 --autoplay --hero ${HERO} --frames 3000
          --data-dir "${DIR}/data" --report "${report}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
# The program's own output, for the sanitizer check of the test.
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "keepfire exited with ${rc}")
endif()
if(NOT EXISTS "${report}")
  message(FATAL_ERROR "no report written")
endif()
file(READ "${report}" json)
string(JSON hero GET "${json}" hero)
string(JSON started GET "${json}" events started ${KIND})
string(JSON won GET "${json}" events won ${KIND})
string(JSON result GET "${json}" result)
string(JSON seconds GET "${json}" seconds)
message("report: hero ${hero}, ${KIND} started ${started} won ${won}, result ${result} after ${seconds} s")
if(NOT hero EQUAL HERO OR started LESS 1 OR won LESS 1)
  message(FATAL_ERROR "hero ${HERO}: the ${KIND} event was not started and won")
endif()
