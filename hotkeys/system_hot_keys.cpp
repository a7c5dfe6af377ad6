#include "hotkeys/system_hot_keys.h"

#include <algorithm>

namespace velmora {

namespace {
std::uint32_t Packed(const HotKeyDef& combination) { return PackHotKeys(combination, {}); }
}  // namespace

std::vector<HotKeyDef> SystemHotKeyCombinations(const HotKeyDef& hide, const HotKeyDef& options) {
  std::vector<HotKeyDef> combinations;
  for (const HotKeyDef& def : {hide, options}) {
    // Events are matched on the key's low byte; no key event has code 0.
    const std::uint32_t key = def.Key & 0xFF;
    if (key == 0) continue;
    for (unsigned extra = 0; extra < 8; ++extra) {
      const HotKeyDef combination{key, def.Shift || (extra & 1) != 0, def.Ctrl || (extra & 2) != 0,
                                  def.Alt || (extra & 4) != 0};
      if (std::find(combinations.begin(), combinations.end(), combination) == combinations.end())
        combinations.push_back(combination);
    }
  }
  return combinations;
}

HotKeyHits HitsOfCombination(const HotKeyDef& combination, const HotKeyDef& hide,
                             const HotKeyDef& options) {
  const KeyEvent event{0, kWmKeyDown, combination.Key & 0xFF, combination.Alt ? kLlkhfAltDown : 0u};
  return MatchHotKeys(event, hide, options, [&](std::uint32_t vk) {
    return vk == kVkShift ? combination.Shift : combination.Ctrl;
  });
}

ElevatedForegroundHotKeys::ElevatedForegroundHotKeys(SystemHotKeyService& service,
                                                     std::optional<std::uint32_t> ownIntegrity,
                                                     Actions actions)
    : service_(service),
      actions_(std::move(actions)),
      ownLevel_(ownIntegrity.value_or(kIntegrityMedium)),
      needed_(!ownIntegrity || *ownIntegrity < kIntegrityHigh) {}

ElevatedForegroundHotKeys::~ElevatedForegroundHotKeys() { Unregister(); }

void ElevatedForegroundHotKeys::Start() {
  started_ = needed_;
  if (started_) ForegroundChanged(service_.ForegroundWindow());
}

void ElevatedForegroundHotKeys::SetHotKeys(const HotKeyDef& hide, const HotKeyDef& options) {
  const bool changed = !(hide == hide_) || !(options == options_);
  hide_ = hide;
  options_ = options;
  if (changed) Unregister();
  if (started_) ForegroundChanged(service_.ForegroundWindow());
}

// No window in front (a desktop switch, a window closing) is no elevated window: the hook
// sees what is typed then.
bool ElevatedForegroundHotKeys::WantsSystem(WindowHandle foreground) {
  if (!started_ || foreground == 0) return false;
  const std::optional<std::uint32_t> level = service_.WindowIntegrity(foreground);
  return !level || *level > ownLevel_;
}

void ElevatedForegroundHotKeys::ForegroundChanged(WindowHandle window) {
  if (WantsSystem(window)) {
    if (!elevatedInFront_) Register();
  } else {
    Unregister();
  }
}

void ElevatedForegroundHotKeys::Register() {
  const std::vector<HotKeyDef> combinations = SystemHotKeyCombinations(hide_, options_);
  if (combinations.empty()) return;
  // The hook lets the hot keys go before any of them is registered (see the header).
  if (actions_.leaveToSystem) actions_.leaveToSystem(true, true);
  elevatedInFront_ = true;
  registrations_.clear();
  hitsById_.clear();
  std::vector<RefusedHotKey> refused;
  HotKeyHits held;
  for (const HotKeyDef& combination : combinations) {
    const int id = kFirstId + static_cast<int>(hitsById_.size());
    const HotKeyHits hits = HitsOfCombination(combination, hide_, options_);
    hitsById_.push_back(hits);
    if (const std::uint32_t error = service_.RegisterHotKey(id, combination)) {
      if (told_.insert(Packed(combination)).second) refused.push_back({combination, error});
      continue;
    }
    registrations_.emplace_back(id, combination);
    held.hide = held.hide || hits.hide;
    held.options = held.options || hits.options;
  }
  // A hot key none of whose combinations the system took stays with the hook: no WM_HOTKEY
  // can come for it.
  if ((!held.hide || !held.options) && actions_.leaveToSystem)
    actions_.leaveToSystem(held.hide, held.options);
  if (!refused.empty() && actions_.refused) actions_.refused(refused);
}

void ElevatedForegroundHotKeys::Unregister() {
  if (!elevatedInFront_) return;
  for (const auto& registration : registrations_) service_.UnregisterHotKey(registration.first);
  registrations_.clear();
  elevatedInFront_ = false;
  // Only now, with no hot key registered any more, does the hook take them again.
  if (actions_.leaveToSystem) actions_.leaveToSystem(false, false);
}

HotKeyHits ElevatedForegroundHotKeys::Pressed(int id) const {
  const int index = id - kFirstId;
  if (index < 0 || index >= static_cast<int>(hitsById_.size())) return {};
  return hitsById_[static_cast<std::size_t>(index)];
}

void ElevatedForegroundHotKeys::Stop() {
  Unregister();
  started_ = false;
}

}  // namespace velmora
