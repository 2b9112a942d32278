# Common compile warnings for the project's own targets.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-format-security)
endfunction()
