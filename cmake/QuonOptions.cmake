# Compiler settings shared by every target of the project.

# Warnings for the library's own code, treated as errors.
set(QUON_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

if(QUON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
