# A fact of the checkout the build is configured from, by a git command run
# in the source folder: velmora_checkout_fact(<variable> <git arguments>...)
# sets <variable> to the command's output, or to "unknown" outside a
# checkout.
function(velmora_checkout_fact variable)
  execute_process(COMMAND git ${ARGN}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE fact OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET RESULT_VARIABLE factResult)
  if(NOT factResult EQUAL 0 OR NOT fact)
    set(fact "unknown")
  endif()
  set(${variable} "${fact}" PARENT_SCOPE)
endfunction()
