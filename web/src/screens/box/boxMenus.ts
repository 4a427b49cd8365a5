// The set-top-box layout's side menu and quick action bar entries.
import { isIos } from '../../api';

export type BoxView = 'live' | 'search' | 'vod' | 'series' | 'radio' | 'guide' | 'reminders' | 'playlists' | 'settings' | 'about' | 'hide' | 'parental';

export interface MenuEntry {
  id: string;
  label: string;
}

// "Radios" only when a live category is named like one; "Quitter" except on iOS.
export function sideMenuEntries(hasRadio: boolean, profileName: string): MenuEntry[] {
  const out: MenuEntry[] = [
    { id: 'live', label: 'TV en direct' },
    { id: 'vod', label: 'VOD' },
    { id: 'series', label: 'Séries TV' },
  ];
  if (hasRadio) out.push({ id: 'radio', label: 'Radios' });
  out.push(
    { id: 'guide', label: 'Guide TV' },
    { id: 'refresh', label: 'Actualiser' },
    { id: 'reminders', label: 'Programmations' },
    { id: 'profile', label: profileName },
    { id: 'playlists', label: 'Connexions' },
    { id: 'settings', label: 'Paramètres' },
    { id: 'about', label: 'À propos' },
  );
  if (!isIos()) out.push({ id: 'quit', label: 'Quitter' });
  return out;
}

export function quickActions(favorite: boolean): Array<MenuEntry & { colour?: 'red' | 'green' | 'yellow' | 'blue' }> {
  return [
    { id: 'menu', label: 'Menu' },
    { id: 'channels', label: 'Chaînes' },
    { id: 'epg', label: 'EPG' },
    { id: 'history', label: 'Historique' },
    { id: 'settings', label: 'Paramètres', colour: 'red' },
    { id: 'search', label: 'Rechercher', colour: 'green' },
    { id: 'lock', label: 'Verrouiller', colour: 'yellow' },
    { id: 'favorite', label: favorite ? 'Retirer des favoris' : 'Favoris', colour: 'blue' },
    { id: 'number', label: 'Numéro' },
    { id: 'live', label: 'Coller au direct' },
  ];
}

export const isRadioCategory = (name: string) => /radio/i.test(name);

// The category's place in the parental locked groups after the yellow key.
export function toggledLocks(locked: readonly string[], categoryId: string): string[] {
  return locked.includes(categoryId) ? locked.filter((g) => g !== categoryId) : [...locked, categoryId];
}
