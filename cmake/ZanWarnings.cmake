# Warnings are errors in our own code.
function(zan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A subdirectory's own targets get the warning set through this helper.
function(zan_target target)
  zan_warnings(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}
                                             ${PROJECT_BINARY_DIR}/generated)
endfunction()
