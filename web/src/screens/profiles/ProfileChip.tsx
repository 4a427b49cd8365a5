// The current profile's avatar and name as a small button that opens the
// profile screen; the remote layouts show it.
import { profileDisplayName } from '../../components/avatars/avatars';
import { ProfileAvatar } from '../../components/avatars/ProfileAvatar';
import { translate, useLanguage } from '../../i18n';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { currentProfile } from './useProfileScreen';

export function ProfileChip() {
  useLanguage();
  const profile = useAppStore((s) => (s.settings?.profiles ? currentProfile(s.settings.profiles) : null));
  const name = profileDisplayName(profile);
  const label = translate('Changer de profil');
  return (
    <button type="button" className="profile-chip" title={label} aria-label={`${label} : ${name}`} onClick={() => store.getState().openProfiles()}>
      <ProfileAvatar avatar={profile?.avatar} size={28} />
      <span>{name}</span>
    </button>
  );
}
