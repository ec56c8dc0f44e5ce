// Keyframe editing: the write side of the keyframe model. Changing a keyframe's values, groups and
// time writes them into its "KeyPoint" node; inserting a keyframe makes a node in its place; the
// nodes are kept ordered and numbered. The members of TSlmKeyFrame and TSlmObjectProps declared
// for writing live here too.
//
// Every write counts a change of the state's keyframes (its version), so the next computation
// rebuilds its cursors.
#pragma once
#include <cstdint>

#include "slide/objects/kvSlmObjectProps.h"

namespace slm {

// A new keyframe with a new node at a time, holding the template's values where it animates a
// group and the state's current values elsewhere, animating the template's groups (none without
// one). Nil for a nil state and for kinds without groups.
TSlmKeyFrame* InsertKeyFrameAt(TSlmObjectProps* state, const TSlmKeyFrame* templateKeyFrame, double time);
// For Color: whether the keyframe has a filter; else whether a field of the group has a modifier.
bool HasModifierOnGroup(const TSlmKeyFrame* keyFrame, int32_t group);
// False without keyframes; else the first time truncated and the last one rounded up.
bool KeyFrameTimeRange(const TSlmObjectProps* state, int32_t& first, int32_t& last);
// False without a node; else DeltaTime1 and length - DeltaTime2, rounded.
bool ObjectLifeSpan(const TSlmObjectProps* state, int32_t& begin, int32_t& end);
// The state of root's tree whose GUID path matches the path of other in its own tree.
TSlmObjectProps* FindCounterpart(TSlmObjectProps* root, TSlmObjectProps* other);

}  // namespace slm
