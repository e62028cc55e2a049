/*
 * Adds a part of the file and its zero padding to the image, or sets `cut`.
 */
#include "tags/TagImage.h"

#include "tags/DescriptorStream.h"

void TagImage::Append(int descriptor, long at, long count, long padding) {
    TagLib::ByteVector part(static_cast<unsigned>(count + padding), 0);
    if (ReadFullyAt(descriptor, at, part.data(), count))
        image.append(part);
    else
        cut = true;
}
