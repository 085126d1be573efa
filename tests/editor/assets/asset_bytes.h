/*
 * Builds, from a file name, small bytes of the kind that name gives: images are encoded by raylib
 * in the format the extension names, sounds start with a format signature, scene, component and
 * level files are JSON with the key each kind requires, and anything else becomes a Lua comment
 * line. The variant is written into the bytes, so the same name and variant always give the same
 * bytes and different variants give different ones.
 */
#pragma once
// Small files whose content fits the kind their name gives, for import tests;
// different variants give different bytes of the same kind.

#include <raylib.h>

#include <string>
#include <string_view>

#include "editor/assets/asset_import.h"
#include "engine/base/text_case.h"

inline std::string AssetBytes(std::string_view name, int variant = 0) {
  const std::string ext = Text_Lower(Asset_Extension(name));
  switch (Asset_KindOf(name)) {
    case Asset_Kind::Texture: {
      // The variant becomes the red channel, so as an unsigned char only variants 0 to 255 give
      // distinct images.
      const Image image = GenImageColor(2, 2, Color{static_cast<unsigned char>(variant), 10, 20, 255});
      int size = 0;
      unsigned char* bytes = ExportImageToMemory(image, ext.c_str(), &size);
      std::string out(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
      MemFree(bytes);
      UnloadImage(image);
      return out;
    }
    case Asset_Kind::Audio:
      if (ext == ".ogg") return "OggS" + std::to_string(variant);
      if (ext == ".mp3") return "ID3" + std::to_string(variant);
      // The explicit length 12 keeps the embedded zero bytes; without it the string would end at
      // the first "\0".
      return std::string("RIFF\x04\0\0\0WAVE", 12) + std::to_string(variant);
    case Asset_Kind::Scene: return "{\"root\": {}, \"v\": " + std::to_string(variant) + "}";
    case Asset_Kind::Component: return "{\"type\": \"Node\", \"v\": " + std::to_string(variant) + "}";
    case Asset_Kind::Level: return "{\"defs\": {}, \"v\": " + std::to_string(variant) + "}";
    default: return "-- " + std::to_string(variant) + "\n";
  }
}
