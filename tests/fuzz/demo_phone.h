// The demo phone's profile with its files listed as entries, rather than made by their rule
// when a phone is built and again each time its state is read: a phone made from it copies the
// 3 MB of the demo's files, which costs a fraction of making them, and it holds the same state.
// For the tests that make a demo phone, or read its state, hundreds of times.
#pragma once

#include "phone/profile.h"
#include "phone/servers/file.h"

namespace fuzz {

inline phone::Profile DemoWithItsFilesListed()
{
    phone::Profile demo = phone::Profile::Demo();
    phone::FileStore files;
    phone::AddDemoFiles(files);
    phone::FileSection& section = demo.Section<phone::FileSection>();
    section.demoFiles = false;
    section.entries = phone::StoredEntries(files);
    return demo;
}

}  // namespace fuzz
