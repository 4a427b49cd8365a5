// Profile avatars and the limits of the profiles. An avatar is a key of the
// table below, drawn as the icon of the same name in its tint.
import type { Profile } from '../../api/types';
import { translate } from '../../i18n';

export interface AvatarEntry {
  key: string;
  tint: string;
}

export const PROFILE_AVATARS: readonly AvatarEntry[] = [
  { key: 'user', tint: '#3ea6ff' },
  { key: 'smile', tint: '#f5b83d' },
  { key: 'star', tint: '#f2d04b' },
  { key: 'heart', tint: '#f0607a' },
  { key: 'cat', tint: '#c78bf2' },
  { key: 'dog', tint: '#e09a5c' },
  { key: 'rocket', tint: '#5cc8e0' },
  { key: 'gamepad', tint: '#6ad08a' },
  { key: 'music', tint: '#8c9cf5' },
  { key: 'film', tint: '#ef7d57' },
  { key: 'crown', tint: '#e8c14a' },
  { key: 'ghost', tint: '#b6c2d4' },
  { key: 'sun', tint: '#f7a13c' },
  { key: 'moon', tint: '#9aa8f0' },
  { key: 'zap', tint: '#f0d23a' },
  { key: 'baby', tint: '#f29ac0' },
];

export const MAX_PROFILES = 6;
export const PROFILE_NAME_MAX = 24;
export const PIN_MIN_DIGITS = 4;
export const PIN_MAX_DIGITS = 8;

// A key the table does not hold is drawn as the first avatar.
export function avatarOf(key: string | null | undefined): AvatarEntry {
  return PROFILE_AVATARS.find((a) => a.key === key) ?? PROFILE_AVATARS[0];
}

// The avatar a new profile starts with, after `count` existing profiles:
// position 1 + count modulo 15, so the first one beside "main" gets "star".
export function newProfileAvatar(count: number): string {
  return PROFILE_AVATARS[1 + (count % 15)].key;
}

export function profileDisplayName(profile: Pick<Profile, 'name'> | null | undefined): string {
  const name = profile?.name ?? '';
  return name ? name : translate('Profil principal');
}
