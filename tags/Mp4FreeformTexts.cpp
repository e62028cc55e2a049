/*
 * Carries texts between TagLib's property map and iTunes freeform items, adding the prefix to a
 * name on writing and taking it off on reading.
 */
#include "tags/Mp4FreeformTexts.h"

using namespace TagLib;

namespace {

const String kItunesItem = "----:com.apple.iTunes:";

}  // namespace

PropertyMap WithFreeformTexts(PropertyMap texts, const MP4::Tag& tag) {
    for (const String& item : StringList(texts.unsupportedData())) {
        if (!item.startsWith(kItunesItem)) continue;
        const String name = item.substr(kItunesItem.size());
        // An item that is no text gives an empty list and is passed over.
        const StringList values = tag.item(item).toStringList();
        if (!values.isEmpty() && !texts.contains(name)) texts.insert(name, values);
    }
    return texts;
}

void SetFreeformTexts(MP4::Tag& tag, const PropertyMap& texts) {
    for (const auto& [name, values] : texts)
        if (!name.isEmpty() && name.find(":") < 0 && !values.isEmpty())
            tag.setItem(kItunesItem + name, MP4::Item(values));
}
