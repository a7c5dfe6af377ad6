// Resource identifiers shared by the resource script and the code.
#pragma once

#define IDI_VELMORA 1
#define kIdImageNormal 101
#define kIdImageHidden 102
#define kIdImageFallback 103
#define kIdBanner 201
