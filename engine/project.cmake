# Projects: the project file, applying it, export presets, migration,
# package files and the asset manager.
set(TOVEK_PROJECT_SOURCES
  asset_manager.cpp
  export_presets.cpp
  project_apply.cpp
  project_config.cpp
  project_migration.cpp
  tovek_package.cpp
)
