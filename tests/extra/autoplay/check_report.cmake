# One headless battle played by --autoplay with hero HERO; the report it
# writes must show the hero's event started and won. Run with
#   cmake -DKEEPFIRE=... -DHERO=... -DKIND=... -DDIR=... -P check_report.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_battle.cmake)
run_battle(--stage 10 --hero ${HERO} --frames 3000)
string(JSON hero GET "${json}" hero)
string(JSON started GET "${json}" events started ${KIND})
string(JSON won GET "${json}" events won ${KIND})
string(JSON result GET "${json}" result)
string(JSON seconds GET "${json}" seconds)
message("report: hero ${hero}, ${KIND} started ${started} won ${won}, result ${result} after ${seconds} s")
if(NOT hero EQUAL HERO OR started LESS 1 OR won LESS 1)
  message(FATAL_ERROR "hero ${HERO}: the ${KIND} event was not started and won")
endif()
