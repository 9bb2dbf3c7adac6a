#pragma once

struct Profile;

// The assistant's part of a profile: the GSD file and the module list. Opening
// a profile hands them to the assistant, so that its modules show again with
// their names when the editor holds the profile's configuration; saving one
// takes what the assistant last built.
namespace AssistantProfile {

void restore(const Profile& profile);
void store(Profile& profile);

} // namespace AssistantProfile
