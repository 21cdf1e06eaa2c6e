# One headless battle of stage 60 played by --autoplay for 62 s, with the
# castle held (--hold-castle) or not (HOLD empty): held, the castle still stands after the
# whole spawn phase and the battle is not lost; without it the bot's castle
# falls, so the held run shows the flag at work. Run with
#   cmake -DKEEPFIRE=... -DDIR=... [-DHOLD=--hold-castle] -P check_held.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_battle.cmake)
run_battle(--stage 60 --seed 3 --frames 3720 ${HOLD})
string(JSON result GET "${json}" result)
string(JSON hp GET "${json}" castle hp)
string(JSON maxHp GET "${json}" castle maxHp)
if(hp STREQUAL "0.0" OR hp STREQUAL "0")
  set(castle "fallen")
else()
  set(castle "standing (${hp} of ${maxHp})")
endif()
message("held report: result ${result}, castle ${castle}")
