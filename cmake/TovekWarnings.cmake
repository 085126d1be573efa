# Warnings for the project's own targets: tovek_warnings(<target>)
function(tovek_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wno-missing-field-initializers -Wno-invalid-offsetof)
endfunction()
