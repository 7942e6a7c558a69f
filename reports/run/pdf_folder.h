#pragma once
// The files the reports write into the PDF folder (FilePath:DefaultPathPDF) under a name a job
// or a session gives: the name must keep the file in that folder.
#include <optional>
#include <string>

namespace kel::reports {

// FilePath:DefaultPathPDF followed by `name`, or nothing when that file would not be in the PDF
// folder or a folder below it: an empty or absolute name, a ".." part, or a link (a link to a
// folder on the way, or the file itself a link) that leads elsewhere once every link is
// resolved.
std::optional<std::string> PdfFolderFile(const std::string& name);

}  // namespace kel::reports
