#pragma once
// docs/FORMS.md, the reader's map from a form's name to what the window is:
// written from the form catalogues, with the menu items, toolbar buttons and
// map pictures that open each form.
#include "kit/formregistry.h"

#include <QString>

namespace shell {

QString forms_document(std::span<const FormCatalogue> catalogues);

} // namespace shell
