// The settings window's side list and where a request to open it lands.

export type SettingsTab =
  | 'playlists' | 'playlist' | 'general' | 'recordings' | 'sync' | 'backup'
  | 'appearance' | 'features' | 'shortcuts' | 'troubleshoot' | 'about';

export type PlaylistSubPage = 'general' | 'limits' | 'epg' | 'visibility' | 'names' | 'diagnostics';

export interface TabEntry {
  id: Exclude<SettingsTab, 'playlist'>;
  label: string;
  subtitle: string;
  badge?: string;
}

export const TABS: readonly TabEntry[] = [
  { id: 'playlists', label: 'Listes de lecture', subtitle: 'Importer, activer et gérer les sources.' },
  { id: 'general', label: 'Général', subtitle: 'Valeurs par défaut, comportement et options de sécurité.' },
  { id: 'recordings', label: 'Enregistrements', subtitle: 'Enregistrements, téléchargements et lecteur PiP.' },
  { id: 'sync', label: 'Synchronisation', subtitle: 'Synchronisation entre appareils via un fichier partagé.', badge: 'BÊTA' },
  { id: 'backup', label: 'Sauvegarde', subtitle: 'Exportez et restaurez vos listes, favoris et réglages.' },
  { id: 'appearance', label: 'Apparence', subtitle: "Préférences de thème et d'interface." },
  { id: 'features', label: 'Fonctionnalités', subtitle: 'Fonctionnalités et intégrations optionnelles.' },
  { id: 'shortcuts', label: 'Raccourcis', subtitle: 'Raccourcis clavier pour les commandes du lecteur.' },
  { id: 'troubleshoot', label: 'Dépannage', subtitle: "Diagnostiquez les échecs de lecture et obtenez de l'aide." },
  { id: 'about', label: 'À propos', subtitle: 'Version, liens et licences.' },
];

export const TV_PLATFORMS = ['android', 'ios', 'tizen'];

export function isTvPlatform(platform: string): boolean {
  return TV_PLATFORMS.includes(platform);
}

export function visibleTabs(platform: string): TabEntry[] {
  return TABS.filter((t) => t.id !== 'shortcuts' || !isTvPlatform(platform));
}

export function subtitleOf(tab: SettingsTab): string {
  const id = tab === 'playlist' ? 'playlists' : tab;
  return TABS.find((t) => t.id === id)?.subtitle ?? '';
}

export const PLAYLIST_SUB_PAGES: readonly { id: PlaylistSubPage; label: string }[] = [
  { id: 'general', label: 'Général' },
  { id: 'limits', label: 'Enregistrement et limites' },
  { id: 'epg', label: 'EPG' },
  { id: 'visibility', label: 'Visibilité / Tri' },
  { id: 'names', label: 'Modifier les noms des chaînes' },
  { id: 'diagnostics', label: 'Diagnostics' },
];

export interface OpeningPlace {
  tab: SettingsTab;
  sub: PlaylistSubPage;
}

// The page a tab id opens on: "playlist-epg" and "playlist-visibility" are
// the playlist page on that sub-page; a playlist page without a playlist is
// the list of playlists; an unknown or missing id is "general".
export function openingPlace(requested: string | false | null | undefined, hasPlaylist: boolean): OpeningPlace {
  const id = typeof requested === 'string' ? requested : '';
  const playlistPage = /^playlist(-(epg|visibility))?$/.exec(id);
  if (playlistPage) {
    if (!hasPlaylist) return { tab: 'playlists', sub: 'general' };
    return { tab: 'playlist', sub: (playlistPage[2] as PlaylistSubPage | undefined) ?? 'general' };
  }
  if (TABS.some((t) => t.id === id)) return { tab: id as SettingsTab, sub: 'general' };
  return { tab: 'general', sub: 'general' };
}

// Whether opening the window must first ask for the parental PIN.
export function settingsLocked(settings: { parental?: { lockSettings?: boolean; pinHash?: string | null } } | null): boolean {
  const p = settings?.parental;
  return !!p?.lockSettings && typeof p.pinHash === 'string' && p.pinHash !== '';
}
