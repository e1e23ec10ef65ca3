#pragma once

// The program hands paths between its parts as narrow text (char*, std::string, QByteArray: the
// downloader's targets, the zipper's archives, the log's lines), made with toLocal8Bit and read
// back with fromLocal8Bit. Where the local code page cannot hold every character a path may have
// (the ANSI code page of Windows: "ő" in code page 936, Chinese in 1252), that text is UTF-8
// instead, and each narrow path reaches the system through the wide calls (platform/files.h).
// Called first thing in a program's main.
namespace platform {

void UseLosslessNarrowText();

} // namespace platform
