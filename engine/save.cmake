set(TOVEK_SAVE_SOURCES
  locale.cpp
  save.cpp
)
