set(TOVEK_PROJECT_TEST_SOURCES
  asset_manager_test.cpp
  export_presets_test.cpp
  project_apply_test.cpp
  project_config_test.cpp
  project_migration_test.cpp
  tovek_package_test.cpp
)
