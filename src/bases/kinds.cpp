// The table of kinds. A new kind of message base is its folder and one line
// here (and, when its areas are walked by a scan of their own, one line in the
// scan table of src/readers/).
#include "bases/kinds.h"

#include <type_traits>
#include <vector>

#include "data/config.h"
#include "fido/fido_message_base.h"
#include "hudson/hudson_files.h"
#include "hudson/hudson_message_base.h"
#include "jam/jam_message_base.h"
#include "msgbase/text_routines.h"
#include "platform/dos_path.h"
#include "platform/text.h"
#include "squish/squish_files.h"
#include "squish/squish_message_base.h"

namespace bases {

namespace {

// An object made with the context when its kind takes one, else with the file
// system alone.
template <typename T>
std::unique_ptr<msgbase::MessageBase> Construct(const msgbase::BaseContext& context) {
  if constexpr (std::is_constructible_v<T, const msgbase::BaseContext&>) {
    return std::make_unique<T>(context);
  } else {
    return std::make_unique<T>(context.fs);
  }
}

std::string PathAlone(std::string_view path, uint8_t /*board*/) { return std::string(path); }

std::string BoardThenPath(std::string_view path, uint8_t board) {
  return platform::ThreeDigits(board) + std::string(path);
}

// Three digits of a board from 0 to 255 first.
bool BoardDigitsFirst(std::string_view location) {
  if (location.size() < 3) return false;
  int board = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (location[i] < '0' || location[i] > '9') return false;
    board = board * 10 + (location[i] - '0');
  }
  return board <= 255;
}

// A directory is there: an entry that is not a plain file.
bool DirectoryThere(platform::FileSystem& fs, const std::string& path) {
  std::string found;
  return fs.Resolve(path, &found) == 0 && !fs.FileExists(path);
}

std::string FidoMissing(platform::FileSystem& fs, const std::string& path,
                        const std::string& drive) {
  if (DirectoryThere(fs, path)) return {};
  return "directory not found: " + path + drive;
}

// A Hudson base's directory, or one of its five files, not there.
std::string HudsonMissing(platform::FileSystem& fs, const std::string& path,
                          const std::string& drive) {
  std::vector<std::string_view> lacking;
  if (DirectoryThere(fs, path)) {
    const std::string dir = data::WithTrailingBackslash(path);
    for (std::string_view name :
         {hudson::kInfoFileName, hudson::kIndexFileName, hudson::kToIndexFileName,
          hudson::kHeaderFileName, hudson::kTextFileName}) {
      if (!fs.FileExists(dir + std::string(name))) lacking.push_back(name);
    }
    if (lacking.empty()) return {};
  }
  if (lacking.empty() || lacking.size() == 5) return "Hudson base not found: " + path + drive;
  std::string names;
  for (size_t i = 0; i < lacking.size(); ++i) {
    if (i > 0) names += i + 1 == lacking.size() ? " and " : ", ";
    names += lacking[i];
  }
  return "Hudson base incomplete, without " + names + ": " + path;
}

// The folder holding a base named by its path and name without extension
// (C:\ZUP\JAM\ of C:\ZUP\JAM\GENERAL, the drive of C:GENERAL, empty for a
// bare name): where the reader checks the free space of an area's drive.
std::string FolderOfBase(std::string_view path) {
  std::string folder, name;
  platform::SplitDosPath(path, &folder, &name);
  return folder;
}

std::string FidoMessageName(std::string_view location, int32_t number) {
  return std::string(location) + std::to_string(number) + ".MSG";
}

std::string NumberedMessage(std::string_view location, int32_t number) {
  return "message " + std::to_string(number) + " of " + std::string(location);
}

constexpr BaseKind kKinds[] = {
    {'F', 1, "Fido", "directory", Construct<fido::FidoMessageBase>, PathAlone, nullptr, FidoMissing,
     FidoMessageName, nullptr},
    {'H', 2, "Hudson", "base", Construct<hudson::HudsonMessageBase>, BoardThenPath,
     BoardDigitsFirst, HudsonMissing, NumberedMessage, nullptr},
    {'J', 3, "JAM", "base", Construct<jam::JamMessageBase>, PathAlone, nullptr,
     jam::MissingBaseNote, NumberedMessage, FolderOfBase},
    {'S', 4, "Squish", "base", Construct<squish::SquishMessageBase>, PathAlone, nullptr,
     squish::MissingBaseNote, NumberedMessage, FolderOfBase},
};

}  // namespace

std::span<const BaseKind> Kinds() { return kKinds; }

const BaseKind* KindOfLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const BaseKind& kind : kKinds) {
    if (kind.letter == letter) return &kind;
  }
  return nullptr;
}

const BaseKind* KindOfBaseType(uint8_t base_type) {
  for (const BaseKind& kind : kKinds) {
    if (kind.base_type == base_type) return &kind;
  }
  return nullptr;
}

bool ParseBaseId(std::string_view text, msgbase::BaseId* out) {
  if (text.empty()) return false;
  const BaseKind* kind = KindOfLetter(text.front());
  if (kind == nullptr) return false;
  const std::string_view location = text.substr(1);
  if (kind->location_valid != nullptr && !kind->location_valid(location)) return false;
  *out = msgbase::BaseId{kind->letter, std::string(location)};
  return true;
}

msgbase::BaseId AreaBaseId(const BaseKind& kind, const data::AreaRecord& area) {
  return msgbase::BaseId{kind.letter, msgbase::UpperText(kind.location_of(area.Path, area.Board))};
}

bool AreaBaseId(const data::AreaRecord& area, msgbase::BaseId* out) {
  const BaseKind* kind = KindOfBaseType(area.BaseType);
  if (kind == nullptr) return false;
  *out = AreaBaseId(*kind, area);
  return true;
}

std::unique_ptr<msgbase::MessageBase> CreateMessageBase(const msgbase::BaseContext& context,
                                                        const msgbase::BaseId& id) {
  const BaseKind* kind = KindOfLetter(id.kind);
  if (kind == nullptr) return nullptr;
  return kind->create(context);
}

msgbase::BaseId FidoId(std::string_view directory) {
  return msgbase::BaseId{'F', PathAlone(directory, 0)};
}

msgbase::BaseId HudsonId(uint8_t board, std::string_view directory) {
  return msgbase::BaseId{'H', BoardThenPath(directory, board)};
}

}  // namespace bases
