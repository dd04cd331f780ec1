#pragma once

#include "GameScene.h"
#include "TestSupport.h"

#include <map>
#include <string>

// Every entry below `root` (links are listed, not followed), each with its kind, attributes
// and, for files, content: two snapshots differ when anything was written.
using TreeSnapshot = std::map<std::wstring, std::string>;
TreeSnapshot SnapshotTree(const std::wstring& root);

// Whether the text is one that the replacement core can give: one of its fixed texts, or a
// composed text "prefix：description（错误码 N）[hint]" whose description is FormatMessageW's
// own for N. On false `why` says what is wrong.
bool IsKnownMessage(const std::wstring& message, std::string& why);

