# Warnings are errors on the project's own targets (not on third-party headers).
function(lockleaf_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
  target_link_libraries(${target} PRIVATE lockleaf_config)
endfunction()
