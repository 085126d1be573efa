set(TOVEK_RESOURCE_SOURCES
  asset_import.cpp
  resource_audio.cpp
  resource_manager.cpp
)
