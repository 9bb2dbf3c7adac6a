#include "AssistantProfile.h"

#include "DlgAssistant.h"
#include "Profile.h"

namespace AssistantProfile {

void restore(const Profile& profile)
{
    AssistantSettings& remembered = DlgAssistant::remembered();
    remembered.gsdFile = profile.gsdFile;
    remembered.modules.clear();
    for (const ProfileModule& module : profile.modules)
        remembered.modules << AssistantModule{module.name, module.identifier};
}

void store(Profile& profile)
{
    const AssistantSettings& remembered = DlgAssistant::remembered();
    profile.gsdFile = remembered.gsdFile;
    profile.modules.clear();
    for (const AssistantModule& module : remembered.modules)
        profile.modules << ProfileModule{module.name, module.identifier};
}

} // namespace AssistantProfile
