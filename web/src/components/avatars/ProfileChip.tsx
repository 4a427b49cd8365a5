// A small button with the current profile's avatar and name, which opens
// the profile screen.
import { translate, useLanguage } from '../../i18n';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { profileDisplayName } from './avatars';
import { ProfileAvatar } from './ProfileAvatar';

interface ProfileLike {
  id: string;
  name: string;
  avatar?: string;
  kids?: boolean;
}

export function currentProfile(settings: unknown): ProfileLike | null {
  const profiles = (settings as { profiles?: { list?: ProfileLike[]; current?: string } } | null)?.profiles;
  const list = Array.isArray(profiles?.list) ? profiles.list : [];
  return list.find((p) => p.id === profiles?.current) ?? list[0] ?? null;
}

export function ProfileChip() {
  useLanguage();
  const profile = useAppStore((s) => currentProfile(s.settings));
  const name = profileDisplayName(profile);
  return (
    <button
      type="button"
      className="tv-chip profile-chip"
      title={translate('Changer de profil')}
      aria-label={`${translate('Changer de profil')} : ${name}`}
      onClick={() => store.getState().openProfiles()}
    >
      <ProfileAvatar avatar={profile?.avatar} size={24} />
      <span>{name}</span>
    </button>
  );
}
