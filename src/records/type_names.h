// Word conversions of the record enumerations that are not exported (the exported ones are declared in
// the public headers). Unrecognised words and values map to the first word of each table.
#pragma once

#include <zodedado/g_action.h>
#include <zodedado/g_content.h>

CCA_String EventTypeToString(const G_Action::EventType& type);
G_Action::EventType EventTypeFromString(const CCA_String& text);
CCA_String DestTypeToString(const G_Dest::DestType& type);
G_Dest::DestType DestTypeFromString(const CCA_String& text);
CCA_String MediaTypeToString(const G_MultiMediaInfo::MediaType& type);
G_MultiMediaInfo::MediaType MediaTypeFromString(const CCA_String& text);
CCA_String MovieOperatorToString(const G_ActionMovie::Operator& op);
G_ActionMovie::Operator MovieOperatorFromString(const CCA_String& text);
