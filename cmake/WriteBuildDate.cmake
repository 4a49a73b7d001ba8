# Writes OUT, a source that returns the day of the build, and touches it only
# when that day changes, so a build on the same day recompiles nothing.
# SOURCE_DATE_EPOCH, when set, is honoured by string(TIMESTAMP).
string(TIMESTAMP day "%Y-%m-%d" UTC)
file(WRITE "${OUT}.new" "// Written at build time.\nconst char* velotraBuildDate() { return \"${day}\"; }\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
