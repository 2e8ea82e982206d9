# The screens and the program; filled in with the screens.
