set(TOVEK_RESOURCE_TEST_SOURCES
  asset_import_test.cpp
  resource_audio_test.cpp
  resource_manager_test.cpp
)
set(TOVEK_RESOURCE_GL_TEST_SOURCES
  gl/resource_gl_test.cpp
)
