// The records the core answers, as the page reads them. Fields the page does
// not use are still passed through unchanged (settings go back whole).

export interface AppInfo {
  version: string;
  platform: string;
  dataDir: string;
  binDir: string;
  mpvPath: string;
  ffmpegPath: string;
  mpvAvailable: boolean;
  ffmpegAvailable: boolean;
  recordingsDir: string;
  freeSpaceBytes: number | null;
}

export interface Profile {
  id: string;
  name: string;
  avatar: string;
  pinHash?: string | null;
  kids: boolean;
  createdAt: number;
}

export interface Profiles {
  list: Profile[];
  current: string;
  askAtStartup: boolean;
}

export interface ExternalPlayer {
  id: string;
  name: string;
  path: string;
  args: string;
}

// The settings record (camelCase keys, sub-records kept as the core sends them).
export interface Settings {
  theme: string;
  language: string;
  lastPlaylistId: string | null;
  lastChannelId: string | null;
  epgWindowHours: number;
  epgUpdateIntervalHours: number;
  playlistUpdateIntervalHours: number;
  epgTimeOffsetMinutes: number;
  catchupTimeOffsetMinutes: number;
  mpvCustomArgs: string[];
  mpvVideo: Record<string, unknown>;
  mpvAudio: Record<string, unknown>;
  subtitles: Record<string, unknown>;
  recording: Record<string, unknown>;
  proxy: Record<string, unknown>;
  parental: {
    enabled: boolean;
    pinHash: string | null;
    hideAdult: boolean;
    lockedGroups: string[];
    lockSettings: boolean;
    lockTimeoutMinutes: number;
  };
  metadata: Record<string, unknown>;
  externalPlayers: ExternalPlayer[];
  defaultExternalPlayer: string | null;
  userAgent: string;
  collapseChannelVariants: boolean;
  hidePlusOneChannels: boolean;
  autoResumeVod: boolean;
  resumeLastChannel: boolean;
  liveDvrMode: string;
  multiviewLayout: string;
  shortcuts: Record<string, string>;
  onboardingDone: boolean;
  uiMode: string;
  errorReports: boolean;
  termsAccepted: number;
  startupRefresh: string;
  timeFormat: string;
  liveSort: string;
  categoryLayout: string;
  profiles: Profiles;
  [key: string]: unknown;
}

export interface PlaylistPrefs {
  [key: string]: unknown;
}

export type PlaylistKind = 'xtream' | 'm3u' | 'stalker';

export interface Playlist {
  id: string;
  name: string;
  kind: PlaylistKind | string;
  serverUrl: string | null;
  username: string | null;
  password: string | null;
  m3uUrl?: string | null;
  m3uPath?: string | null;
  epgUrl: string | null;
  macAddress: string | null;
  userAgent: string | null;
  addedAt: number;
  updatedAt: number | null;
  lastError: string | null;
  sortOrder: number;
  prefs: PlaylistPrefs;
  liveCount: number;
  movieCount: number;
  seriesCount: number;
  [key: string]: unknown;
}

// The playlist form of add_playlist and test_playlist_connection.
export interface AddPlaylistRequest {
  name: string;
  kind: PlaylistKind | string;
  [key: string]: unknown;
}

export interface ItemPage<T> {
  items: T[];
  total: number;
  offset: number;
}

export interface ResolvedStream {
  url: string;
  userAgent: string | null;
  referer: string | null;
  headers: string[] | null; // "Name: value" lines
  title: string | null;
  kind: string;
}

// A live channel as the channel lists answer it.
export interface LiveChannel {
  id: string;
  name: string;
  logo?: string | null;
  [key: string]: unknown;
}

export interface PlayerTrack {
  id: number;
  type: string;
  title: string | null;
  lang: string | null;
  codec: string | null;
  default: boolean;
  forced: boolean;
  selected: boolean;
  external: boolean;
}

// One state shape for both player back ends; the native module may add
// decoder and network facts that reports show when present.
export interface PlayerState {
  instance: string;
  playing: boolean;
  paused: boolean;
  idle: boolean;
  buffering: boolean;
  timePos: number | null;
  duration: number | null;
  volume: number | null;
  muted: boolean;
  speed: number | null;
  mediaTitle: string | null;
  videoWidth: number;
  videoHeight: number;
  videoCodec: string | null;
  audioCodec: string | null;
  fps: number | null;
  bitrate: number | null;
  cacheSecs: number | null;
  demuxerCacheDuration: number | null;
  hwdecCurrent: string | null;
  tracks: PlayerTrack[];
  aid: number | null;
  sid: number | null;
  subVisible: boolean;
  eof: boolean;
  error: string | null;
  url: string | null;
  droppedFrames: number;
  fullscreen: boolean;
  videoDecoder?: string | null;
  audioDecoder?: string | null;
  audioOutput?: string | null;
  rebuffers?: number | null;
  audioUnderruns?: number | null;
  loadErrors?: number | null;
  bandwidth?: number | null;
  [key: string]: unknown;
}

export interface Recording {
  id: string;
  playlistId: string | null;
  channelId: string | null;
  channelName: string;
  title: string;
  streamUrl: string;
  outputPath: string;
  status: 'scheduled' | 'recording' | 'completed' | 'failed' | 'cancelled' | string;
  scheduledStart: number | null;
  scheduledStop: number | null;
  startedAt: number | null;
  stoppedAt: number | null;
  bytes: number;
  error: string | null;
  poster: string | null;
  createdAt: number;
}

export interface RecordingRule {
  [key: string]: unknown;
}

export interface Reminder {
  id: string;
  channelId: string;
  channelName: string;
  title: string;
  start: number;
  stop: number;
}

export interface EpgProgramme {
  channelId: string;
  start: number;
  stop: number;
  title: string;
  subtitle?: string | null;
  description?: string | null;
  category?: string | null;
  icon?: string | null;
  episodeNum?: string | null;
  rating?: string | null;
  [key: string]: unknown;
}

export interface EpgSource {
  id: string;
  playlistId: string;
  name: string;
  url: string | null;
  filePath?: string | null;
  enabled: boolean;
  [key: string]: unknown;
}

// One hit of the global search and of the search by cast.
export interface SearchHit {
  itemId: string;
  kind: 'live' | 'movie' | 'series' | string;
  playlistId: string;
  name: string;
  image: string | null;
  extra: string | null;
  [key: string]: unknown;
}

// One programme found by the guide search.
export interface EpgSearchHit {
  channelId: string;
  channelName: string;
  logo: string | null;
  start: number;
  stop: number;
  title: string;
  description: string | null;
  category: string | null;
}

export interface Movie {
  id: string;
  playlistId: string;
  streamId: string;
  name: string;
  categoryId: string | null;
  poster: string | null;
  rating: number | null;
  year: string | null;
  added: number | null;
  containerExt: string | null;
  plot: string | null;
  genre: string | null;
  durationSecs: number | null;
  tmdbId: string | null;
  isAdult: boolean;
  favorite: boolean;
  progress: number | null;
  finished: boolean;
}

export interface Series {
  id: string;
  playlistId: string;
  seriesId: string;
  name: string;
  categoryId: string | null;
  cover: string | null;
  backdrop: string | null;
  rating: number | null;
  year: string | null;
  plot: string | null;
  genre: string | null;
  cast: string | null;
  director: string | null;
  tmdbId: string | null;
  isAdult: boolean;
  favorite: boolean;
}

export interface Episode {
  id: string;
  seriesId: string;
  episodeId: string;
  season: number;
  episode: number;
  title: string;
  plot: string | null;
  still: string | null;
  durationSecs: number | null;
  containerExt: string | null;
  airDate: string | null;
  rating: number | null;
  progress: number | null;
  finished: boolean;
  watchedAt: number | null;
}

// The provider's extra facts of a film or series (get_vod_extra).
export interface VodExtra {
  backdrop: string | null;
  cast: string | null;
  director: string | null;
  trailer: string | null;
}

export interface ContinueWatchingItem {
  itemId: string;
  kind: 'movie' | 'episode' | string;
  playlistId: string;
  watchedAt: number;
  positionSecs: number;
  durationSecs: number;
  finished: boolean;
  name: string | null;
  image: string | null;
  seriesId: string | null;
  season: number | null;
  episode: number | null;
}

// Queries of the paged lists: passed to the core as they are.
export type ChannelQuery = Record<string, unknown>;
export interface VodQuery {
  playlistId: string;
  categoryId?: string | null;
  favorites?: boolean;
  search?: string | null;
  sort?: string;
  offset?: number;
  limit?: number;
}
export type Json = unknown;
