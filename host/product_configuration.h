// The host's product configuration: an XML file loaded into the chain of objects that the data
// items walk (kxapi/configuration.h). The product-API service hands it out.
//
// The file has the root "ProductConfiguration"; each data item's keys lie below
// "/ProductConfiguration/ProductData/DataItems/<item name>/Configuration". The configuration
// files that IKxConfigurationQuery::GetItems(<item name>) lists are the elements
//
//     /ProductConfiguration/ProductData/DataItems/<item name>/Configuration/Files/File
//
// each with a "Name", the file name that names the one stream of the item's storage, and
//   - a "Content": the file's text itself, kept in the file as text (a CDATA section keeps it
//     exact) and stored in the stream in the ANSI code page, as a file of the system would be; or
//   - a "Path": a file beside the configuration, relative to the configuration file's folder
//     (backslashes taken as slashes; an absolute path stands as it is); or
//   - neither: the file of that name in the configuration file's folder.
// A file is read when its storage is asked for, so an edit of it shows in the next backup.
//
// host/config/demo_product_configuration.xml, the demo phone's configuration, is installed beside
// kxtool, where DemoProductConfigurationPath finds it.
#pragma once

#include <string>

#include "kxapi/configuration.h"

namespace host {

inline constexpr char kDemoProductConfigurationFile[] = "demo_product_configuration.xml";

// The demo configuration in the running program's folder.
std::string DemoProductConfigurationPath();

// Loads a configuration file (a native path). A file that cannot be read, does not parse as XML
// (the DOM's parse-error code) or has another root element (HRESULT_FROM_WIN32(ERROR_INVALID_DATA))
// fails here, with the reason, and the line of a parse error, as error information.
HRESULT LoadProductConfiguration(const std::string& path, IConfigurationSet** set);

}  // namespace host
